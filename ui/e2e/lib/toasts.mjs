// Toasts as the page showed them. A toast leaves after 4.6 s, which a busy
// machine may spend between two steps of a test; so every toast is noted the
// moment it appears, with its text and where it stood, and tests wait on the
// record instead of looking for a toast that may already have gone.

/** An init script: window.toastsShown lists { text, box } of every toast since the page loaded, in order. */
export function recordToasts() {
  window.toastsShown = [];
  const seen = new WeakSet();
  const note = () => {
    for (const toast of document.querySelectorAll(".toast")) {
      if (seen.has(toast)) continue;
      seen.add(toast);
      const { left, top, right, bottom } = toast.getBoundingClientRect();
      window.toastsShown.push({ text: toast.textContent ?? "", box: { left, top, right, bottom } });
    }
  };
  new MutationObserver(note).observe(document, { subtree: true, childList: true });
}

/** Waits until at least `count` toasts holding `text` have been shown. */
export async function toastShown(page, text, count = 1, timeout = 30_000) {
  await page
    .waitForFunction(
      ([wanted, times]) => window.toastsShown.filter((toast) => toast.text.includes(wanted)).length >= times,
      [text, count],
      { timeout },
    )
    .catch(async (error) => {
      const shown = await page.evaluate(() => window.toastsShown.map((toast) => toast.text)).catch(() => []);
      throw new Error(`no toast "${text}" (x${count}) among ${JSON.stringify(shown)}: ${error.message}`);
    });
}

/** The texts of every toast shown so far. */
export const toastTexts = (page) => page.evaluate(() => window.toastsShown.map((toast) => toast.text));
