// VELKA in a browser tab: the game's WebAssembly module (game.js) played
// on the line discipline of the page's first paint (boot.js), as soon as
// the module is there, on the page's own screen. A transcript says the
// game's screens to screen readers; the status line says how a game ended,
// and "Play again" begins another.
import { load } from './game.js';
import { keepForNextVisit } from './keep.js';
import { Transcript } from './transcript.js';

const page = globalThis.velkaPage;
const { discipline } = page;
const status = document.getElementById('status');
const again = document.getElementById('again');
const transcript = new Transcript(document.getElementById('transcript'));
let kept = false;

// Has the page kept for the next visit, once: when the game first waits
// for keys or has ended, after the frame that shows what it wrote, so that
// the worker's downloads take nothing from its start.
function keep() {
  if (!kept) {
    kept = true;
    requestAnimationFrame(() => setTimeout(() => keepForNextVisit(globalThis.velkaDownloads.url), 0));
  }
}

// Takes what the game wrote before it first read (or ended) as its first
// screen, on the page's screen and in the transcript, once.
function settleFirstScreen() {
  const same = page.screen.settle(discipline.line);
  if (same !== null) {
    transcript.settle(same);
  }
}

// Before each read of the game's: its first screen settled. A game that
// waits for keys has written its whole screen, which is then said. Returns
// a promise kept once there is something to read, or nothing if there is
// already.
function beforeRead() {
  settleFirstScreen();
  const sent = discipline.ready();
  if (sent) {
    transcript.flush();
    keep();
  }
  return sent;
}

// Runs the game once, on the line discipline, its output shown on the
// screen and told to the transcript, unless interrupted (a promise, kept
// by Ctrl-C; stopped() says whether it has been) comes first. Returns how
// it ended: its exit status and what it said on standard error, or that
// it was interrupted, or why it could not run.
async function play(interrupted, stopped) {
  const { compiled, jspi } = globalThis.velkaDownloads;
  const module = await compiled;
  const decoder = new TextDecoder();
  let said = '';
  let run;
  try {
    run = await load(module, jspi ? 'jspi' : 'asyncify', {
      input: { wait: beforeRead, take: (size) => discipline.take(size) },
      output: (bytes) => {
        discipline.print(bytes);
        transcript.write(bytes);
      },
      errors: (bytes) => {
        said += decoder.decode(bytes, { stream: true });
        discipline.print(bytes);
      },
    });
  } catch (error) {
    return { failure: `the browser would not start the game (${error.message})` };
  }
  if (stopped()) {
    return { interrupted: true }; // before it began: it is not begun
  }
  // Ctrl-C comes while the game waits for keys, which it is then never given.
  const ran = run().then((status) => ({ status }), (error) => ({ failure: `the game broke off (${error.message})` }));
  const ended = await Promise.race([ran, interrupted]);
  settleFirstScreen(); // if it never read
  transcript.flush();
  return { ...ended, said: said.trim() };
}

// How a game ended, in words.
function ending({ failure, interrupted, status, said }) {
  if (failure) {
    return `The game could not run: ${failure}. Reload the page to try again.`;
  }
  if (interrupted) {
    return 'The game was interrupted (Ctrl-C).';
  }
  if (status === 0) {
    return 'The game has ended.';
  }
  return `The game stopped with an error (exit status ${status})${said ? `: ${said}` : '.'}`;
}

// Plays a game, then says how it ended and offers another. Keys typed
// before the module is ready wait for the game, as typing ahead does; a
// Ctrl-C typed before it began (first says it is the page's first game)
// interrupts it as it begins.
async function game(first) {
  again.hidden = true;
  if (!first) {
    discipline.open();
    transcript.clear();
    status.textContent = '';
    document.getElementById('keys').focus();
  }
  let stopped = first && page.interrupted;
  let interrupt;
  const interrupted = new Promise((resolve) => { interrupt = () => resolve({ interrupted: true }); });
  discipline.onInterrupt = () => {
    stopped = true;
    discipline.close(); // nothing typed after it is read
    interrupt();
  };
  if (stopped) {
    interrupt();
  }
  discipline.onOutput = () => {
    status.textContent = '';
    discipline.onOutput = () => {};
  };
  let ended;
  try {
    ended = await play(interrupted, () => stopped);
  } catch (error) {
    // The module did not come, or would not compile: said, not hidden.
    ended = { failure: error.message };
  }
  discipline.close(); // no game left to read keys
  status.textContent = ending(ended);
  if (ended.failure) {
    return;
  }
  keep();
  again.hidden = false;
  // The words first, in a task of their own, then the focus: a screen
  // reader says a live region's change before the newly focused button.
  await new Promise((resolve) => { setTimeout(resolve, 0); });
  again.focus();
}

again.addEventListener('click', () => game(false));
game(true);
