// VELKA in a browser tab: the game's WebAssembly module (game.js) played
// on the line discipline of the page's first paint (boot.js), as soon as
// the module is there, on the page's own screen; the terminal (terminal.js)
// is downloaded beside it and takes over when it has come (handover.js).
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
const transcript = new Transcript(document.getElementById('transcript'), page.screen.built);

// The terminal, once it has come, and whether it has taken over; whether
// the game is not writing (it waits for keys, or no game runs), when the
// terminal may take over.
const terminal = { came: null, tookOver: false };
let quiet = false;

// Has the terminal take over, if it has come and has not yet.
function takeOver() {
  if (terminal.came && !terminal.tookOver) {
    terminal.tookOver = true;
    handOver(page, terminal.came, help);
  }
}

// Requested by the page's head at once; if it never comes, the whole game
// plays on the page's own screen, which says nothing of it.
const terminalCame = globalThis.velkaDownloads.terminal.then(({ openTerminal }) => {
  terminal.came = openTerminal(document.getElementById('terminal'));
  if (quiet) {
    takeOver();
  }
}, (error) => console.warn(`VELKA plays without its terminal: ${error.message}`));

// Returns a promise kept once the screen shows all the game wrote.
function settled() {
  return terminal.tookOver ? terminal.came.screen.settled() : Promise.resolve();
}

// Before each read of the game's: what it wrote first is settled on the
// page's screen, the terminal takes over if it has come; and a game that
// waits for keys has written its whole screen, which is when it is said. Returns a promise kept once there is something to read.
function beforeRead() {
  page.screen.settle();
  takeOver();
  const sent = discipline.ready();
  if (!sent) {
    return undefined;
  }
  transcript.flush();
  quiet = true;
  return sent.then(() => { quiet = false; });
}

// Runs the game once, on the line discipline, its output shown on the
// screen and told to the transcript. Returns how it ended: its exit status
// and what it said on standard error, or that it was interrupted, or why
// it could not run. first says it is the page's first game: a Ctrl-C
// typed before it began interrupts it.
async function play(first) {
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
  // Ctrl-C comes while the game waits for keys, which it is then never
  // given; or came on the first screen, before the game began.
  const interrupted = new Promise((resolve) => {
    discipline.onInterrupt = () => resolve({ interrupted: true });
    if (first && page.interrupted) {
      resolve({ interrupted: true });
    }
  });
  quiet = false;
  const ran = run().then((status) => ({ status }), (error) => ({ failure: `the game broke off (${error.message})` }));
  const ended = await Promise.race([ran, interrupted]);
  page.screen.settle(); // what it wrote, if it never read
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
// before the module is ready wait for the game, as typing ahead does.
async function game(first) {
  again.hidden = true;
  if (!first) {
    discipline.open();
    transcript.clear();
    status.textContent = '';
    (terminal.tookOver ? terminal.came.terminal : document.getElementById('first-keys')).focus();
  }
  discipline.onOutput = () => {
    status.textContent = '';
    discipline.onOutput = () => {};
    if (first) {
      terminalCame.then(() => keepForNextVisit(globalThis.velkaDownloads.url));
    }
  };
  let ended;
  try {
    ended = await play(first);
  } catch (error) {
    // The module did not come, or would not compile: said, not hidden.
    ended = { failure: error.message };
  }
  discipline.close(); // no game left to read keys
  quiet = true;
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
