// Text the game writes or a player types, made fit to show as text, on the
// screen and to screen readers alike: each control character but the line
// end and Tab shown as a mark, so that none is acted on or hidden, and the
// characters that reorder the text after them (bidirectional overrides,
// embeddings and isolates) too, so that what follows reads as it was typed.

const unseen = /[\0-\x08\x0b-\x1f\x7f-\x9f\u202a-\u202e\u2066-\u2069]/g;

// Returns text with each such character as its mark: a C0 control as its
// control picture (NUL as ␀, escape as ␛), DEL as ␡, any other as �.
export function marked(text) {
  return text.replace(unseen, (character) => {
    const code = character.charCodeAt(0);
    if (code < 0x20) {
      return String.fromCharCode(0x2400 + code);
    }
    return code === 0x7f ? '\u2421' : '\ufffd';
  });
}
