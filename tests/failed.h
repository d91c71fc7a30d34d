// The check of a run that failed, shared by the tests that make one fail.
#pragma once

#include "child.h"

#include <gtest/gtest.h>

#include <string>

// Whether result is that of a run that failed as it must: in time, with
// status 1, and error alone on standard error.
inline testing::AssertionResult failed_with(const child::Result& result, const std::string& error)
{
    if (!result.timed_out && result.status == 1 && result.err == error) {
        return testing::AssertionSuccess();
    }
    return testing::AssertionFailure()
           << "ended " << (result.timed_out ? "at the time limit, " : "") << "with status "
           << result.status << " and standard error \"" << result.err << "\", not status 1 and \""
           << error << "\"";
}
