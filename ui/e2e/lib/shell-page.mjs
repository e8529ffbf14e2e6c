// What the shell defines before any page script runs; it makes the page pick
// the shell bridge. Tests add it as an init script to open a page as the
// launcher's window would.

export function markAsShellPage() {
  Object.defineProperty(window, "__TESK_SHELL__", { value: Object.freeze({ version: 1 }), enumerable: false });
}
