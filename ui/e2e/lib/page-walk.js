// A walk through every page from every other page, run inside the page itself
// so Chromium (through Playwright) and the real window (through WebDriver) run
// the very same walk. Evaluating this file defines window.teskPageWalk:
//
//   start({ mode, part, parts, pages }) begins a walk (mode "slow": each page is
//                                       let settle; "quick": bursts of clicks,
//                                       some before the switch and some during
//                                       an entrance, then the last page
//                                       settles), over the given part of the
//                                       visits (part 0 of 1 unless given), so
//                                       parts can run side by side; `pages`
//                                       limits it to those pages (all unless given)
//   result()                            null while it runs, then
//                                       { steps, checks, failures: [...] }
//
// Every page it stops on must, once its motions have ended (waited for, up to a
// limit counted in time and in drawn frames: a starved machine may draw no
// frame for many seconds, and a motion only moves when frames are drawn), show each of its blocks at full opacity and each of its controls
// reachable by the pointer. The selection pill moves on a spring stepped once
// per drawn frame, which a starved machine draws about once a second; so it is
// waited for on the first and the last page of a walk only, where it must rest
// on the row.

(() => {
  const SETTLE_LIMIT_MS = 15_000;
  // A page given up on must also have drawn this many frames since the check
  // began (a soft entrance takes about forty at sixty a second)...
  const SETTLE_MIN_FRAMES = 120;
  // ...unless it drew too few even in this long.
  const STARVED_LIMIT_MS = 150_000;
  const PILL_LIMIT_MS = 90_000;
  const POLL_MS = 40;
  const QUICK_GAPS_MS = [0, 30, 60, 90, 140, 250, 420];
  const QUICK_BURST = 3;
  const CONTROLS = 'button, input, select, textarea, a[href], [role="switch"], [role="slider"], [role="tab"]';

  const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

  /** An order of visits in which every page follows every other page once (an Euler circuit of all ordered pairs). */
  function everyPair(pages) {
    const left = new Map(pages.map((page, i) => [page, [...pages.slice(i + 1), ...pages.slice(0, i)]]));
    const stack = [pages[0]];
    const circuit = [];
    while (stack.length > 0) {
      const out = left.get(stack.at(-1));
      if (out.length > 0) stack.push(out.shift());
      else circuit.push(stack.pop());
    }
    return circuit.reverse();
  }

  const navItem = (page) => document.querySelector(`aside.side .nav-item[data-page="${CSS.escape(page)}"]`);
  const viewOf = (page) => document.querySelector(`.view[data-v="${CSS.escape(page)}"]`);

  function effectiveOpacity(element) {
    let opacity = 1;
    for (let at = element; at && at.nodeType === 1; at = at.parentElement) opacity *= Number(getComputedStyle(at).opacity);
    return opacity;
  }

  /** The visible part of an element's box: the window and every clipping ancestor cut it. */
  function visibleBox(element) {
    const box = element.getBoundingClientRect();
    let left = Math.max(box.left, 0);
    let top = Math.max(box.top, 0);
    let right = Math.min(box.right, innerWidth);
    let bottom = Math.min(box.bottom, innerHeight);
    for (let at = element.parentElement; at; at = at.parentElement) {
      const style = getComputedStyle(at);
      if (style.overflowX === "visible" && style.overflowY === "visible") continue;
      const clip = at.getBoundingClientRect();
      left = Math.max(left, clip.left);
      top = Math.max(top, clip.top);
      right = Math.min(right, clip.right);
      bottom = Math.min(bottom, clip.bottom);
    }
    return right - left >= 2 && bottom - top >= 2 ? { x: (left + right) / 2, y: (top + bottom) / 2 } : null;
  }

  function describe(element) {
    if (!element) return "nothing";
    const id = element.id ? `#${element.id}` : "";
    const cls = typeof element.className === "string" && element.className ? `.${element.className.trim().split(/\s+/).join(".")}` : "";
    const label = element.getAttribute("aria-label") ?? element.textContent?.trim().slice(0, 24) ?? "";
    return `${element.tagName.toLowerCase()}${id}${cls}${label ? ` "${label}"` : ""}`;
  }

  /** Whether the pointer at the middle of the element's visible part lands on it; null when none of it is on screen. */
  function hitTest(element) {
    const point = visibleBox(element);
    if (!point) return null;
    const hit = document.elementFromPoint(point.x, point.y);
    return hit !== null && (hit === element || element.contains(hit)) ? true : describe(hit);
  }

  function shownControls(view) {
    return [...view.querySelectorAll(CONTROLS)].filter((control) => {
      if (control.closest("[inert], [hidden], [aria-hidden='true']")) return false;
      const style = getComputedStyle(control);
      if (style.visibility !== "visible" || style.display === "none") return false;
      const box = control.getBoundingClientRect();
      return box.width > 0 && box.height > 0;
    });
  }

  /** Motions of the view still under way (endless ones, like spinners, never end and do not count). */
  function movingIn(view) {
    return document.getAnimations().filter((animation) => {
      const target = animation.effect?.target;
      if (!target || !view.contains(target)) return false;
      if (!Number.isFinite(animation.effect.getComputedTiming().endTime)) return false;
      return animation.playState === "running" || animation.pending;
    }).length;
  }

  /** What is wrong with the shown page now; empty once it stands whole. */
  function faultsOf(page, withPill) {
    const faults = [];
    const root = document.documentElement;
    if (root.dataset.page !== page) faults.push(`the page is ${root.dataset.page}`);
    const view = viewOf(page);
    if (!view) return [...faults, "no view"];
    const shown = [...document.querySelectorAll(".view")].filter((other) => !other.hidden).map((other) => other.dataset.v);
    if (shown.length !== 1 || shown[0] !== page) faults.push(`views shown: ${shown.join(", ") || "none"}`);
    const moving = movingIn(view);
    if (moving > 0) faults.push(`${moving} motions still running`);
    const blocks = [...view.querySelectorAll(".st")];
    if (blocks.length === 0) faults.push("no blocks");
    for (const block of blocks) {
      const opacity = effectiveOpacity(block);
      if (opacity !== 1) faults.push(`block ${describe(block)} at opacity ${opacity.toFixed(3)}`);
      if (getComputedStyle(block).visibility !== "visible") faults.push(`block ${describe(block)} not visible`);
    }
    const row = navItem(page);
    const pill = document.querySelector("aside.side .pill");
    if (!row?.classList.contains("on")) faults.push("the page's row is not marked");
    else if (!pill?.classList.contains("shown")) faults.push("no selection pill");
    else if (!withPill) return faults;
    else {
      const off = pill.getBoundingClientRect().top - row.getBoundingClientRect().top;
      if (Math.abs(off) > 1.5) faults.push(`the pill is ${off.toFixed(1)} px off its row`);
    }
    return faults;
  }

  /** Counts the frames the page draws until stopped. */
  function countFrames() {
    const counter = { frames: 0, running: true };
    const tick = () => {
      counter.frames += 1;
      if (counter.running) requestAnimationFrame(tick);
    };
    requestAnimationFrame(tick);
    return counter;
  }

  /** Waits until the page stands whole, then checks that its controls take the pointer. */
  async function checkPage(page, step, failures, withPill = false) {
    const start = performance.now();
    const limit = withPill ? PILL_LIMIT_MS : SETTLE_LIMIT_MS;
    const counter = countFrames();
    const givenUp = () => {
      const waited = performance.now() - start;
      return (waited >= limit && counter.frames >= SETTLE_MIN_FRAMES) || waited >= Math.max(limit, STARVED_LIMIT_MS);
    };
    let faults = faultsOf(page, withPill);
    while (faults.length > 0 && !givenUp()) {
      await sleep(POLL_MS);
      faults = faultsOf(page, withPill);
    }
    counter.running = false;
    for (const control of shownControls(viewOf(page) ?? document.createElement("div"))) {
      const hit = hitTest(control);
      if (hit !== true && hit !== null) faults.push(`control ${describe(control)} is covered by ${hit}`);
    }
    for (const fault of faults) failures.push(`step ${step} (${page}): ${fault}`);
  }

  /** Clicks a page's row the way the pointer would: only where the row itself is under it. */
  function go(page, step, failures) {
    const item = navItem(page);
    if (!item) {
      failures.push(`step ${step}: no row for ${page}`);
      return;
    }
    const hit = hitTest(item);
    if (hit !== true) failures.push(`step ${step}: the row of ${page} is covered by ${hit}`);
    item.click();
  }

  async function walk({ mode, part = 0, parts = 1, pages: only = null }) {
    const pages = [...document.querySelectorAll("aside.side .nav-item")]
      .map((item) => item.dataset.page)
      .filter((page) => !only || only.includes(page));
    const all = everyPair(pages);
    // Neighbouring parts share their border visit, so every pair is walked once.
    const size = Math.ceil((all.length - 1) / parts);
    const visits = all.slice(part * size, (part + 1) * size + 1);
    // A few pages in many parts leave some parts without a pair to walk.
    if (visits.length < 2) return { steps: 0, checks: 0, failures: [], failureCount: 0 };
    const failures = [];
    let checks = 0;
    // The walk starts from the first page, standing, its pill on its row (a
    // fresh page starts here, with the start's entrance under way).
    if (document.documentElement.dataset.page !== visits[0]) go(visits[0], 0, failures);
    await checkPage(visits[0], 0, failures, true);
    checks += 1;
    for (let step = 1; step < visits.length; step += 1) {
      progress = step;
      go(visits[step], step, failures);
      const last = step === visits.length - 1;
      if (mode === "slow" || step % QUICK_BURST === 0 || last) {
        await checkPage(visits[step], step, failures, last);
        checks += 1;
      } else {
        await sleep(QUICK_GAPS_MS[step % QUICK_GAPS_MS.length]);
      }
    }
    return { steps: visits.length - 1, checks, failures: failures.slice(0, 40), failureCount: failures.length };
  }

  let outcome = null;
  let progress = 0;
  window.teskPageWalk = {
    everyPair,
    start(options) {
      outcome = null;
      progress = 0;
      walk(options).then(
        (report) => (outcome = report),
        (error) => (outcome = { steps: 0, checks: 0, failures: [`the walk threw: ${error?.stack ?? error}`], failureCount: 1 }),
      );
    },
    result: () => outcome,
    /** Steps walked so far. */
    progress: () => progress,
  };
})();
