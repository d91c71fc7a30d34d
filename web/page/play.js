// VELKA in a browser tab: the game's WebAssembly module (game.js) played
// on the line discipline of the page's first paint (boot.js), as soon as
// the module is there, on the page's own screen; the terminal (terminal.js)
// is downloaded once the game waits, and takes over when it has come
// (handover.js).
// A transcript says the game's screens to screen readers; the status line
// says how a game ended, and "Play again" begins another.
import { load } from './game.js';
import { handOver } from './handover.js';
import { keepForNextVisit } from './keep.js';
import { Transcript } from './transcript.js';

const page = globalThis.velkaPage;
const { discipline } = page;
const status = document.getElementById('status');
const again = document.getElementById('again');
const help = document.getElementById('help');
const transcript = new Transcript(document.getElementById('transcript'));
let openTerminal = null; // once the terminal's script has come
let terminal = null; // { terminal, screen }, once it has taken over

// Whether the terminal has taken over from the page's own screen.
function tookOver() {
  return terminal !== null;
}

// Has the terminal take over, if its script has come and it has not yet:
// opened only then, so that its work never delays the game's.
function takeOver() {
  if (openTerminal && !terminal) {
    terminal = openTerminal(document.getElementById('terminal'));
    handOver(page, terminal, help);
  }
}

// Asks for the terminal's script, once: when the game first waits for
// keys, or has ended, so that it takes neither the module's share of a
// slow line nor the game's of the processor. If it never comes, the whole
// game plays on the page's own screen, which says nothing of it. It takes
// over at once if the game waits for keys or has ended, else the next time
// it waits. Once it has come (or failed to), the page is kept for the next
// visit.
let terminalCame = null;
function askForTerminal() {
  terminalCame ??= globalThis.velkaDownloads.importTerminal().then((script) => {
    openTerminal = script.openTerminal;
    if (discipline.quiet()) {
      takeOver();
    }
  }).catch((error) => console.warn(`VELKA plays without its terminal: ${error.message}`))
    .then(() => keepForNextVisit(globalThis.velkaDownloads.url));
}

// Returns a promise kept once the screen shows all the game wrote.
function settled() {
  return tookOver() ? terminal.screen.settled() : Promise.resolve();
}

// Takes what the game wrote before it first read (or ended) as its first
// screen, on the page's screen and in the transcript, once.
function settleFirstScreen() {
  if (!tookOver()) {
    const same = page.screen.settle(discipline.line);
    if (same !== null) {
      transcript.settle(same);
    }
  }
}

// Before each read of the game's: its first screen settled. A game that
// waits for keys has written its whole screen, which is then said, and the
// terminal takes over if it has come. Returns a promise kept once there is
// something to read, or nothing if there is already.
function beforeRead() {
  settleFirstScreen();
  const sent = discipline.ready();
  if (sent) {
    transcript.flush();
    askForTerminal();
    takeOver();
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
  } catch {
    return { failure: 'the browser would not start the game' };
  }
  if (stopped()) {
    return { interrupted: true }; // before it began: it is not begun
  }
  // Ctrl-C comes while the game waits for keys, which it is then never given.
  const ran = run().then((status) => ({ status }), (error) => ({ failure: `the game broke off (${error.message})` }));
  const ended = await Promise.race([ran, interrupted]);
  settleFirstScreen(); // if it never read
  askForTerminal(); // if it never waited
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
    (tookOver() ? terminal.terminal : document.getElementById('first-keys')).focus();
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
  takeOver();
  await settled(); // the game's last words shown first
  status.textContent = ending(ended);
  if (ended.failure) {
    return;
  }
  again.hidden = false;
  // The words first, in a task of their own, then the focus: a screen
  // reader says a live region's change before the newly focused button.
  await new Promise((resolve) => { setTimeout(resolve, 0); });
  again.focus();
}

again.addEventListener('click', () => game(false));
game(true);
