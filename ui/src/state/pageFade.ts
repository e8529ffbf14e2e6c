// The page switch's leaving motion: the staggered elements of the shown view
// fade and rise; those without glass also blur.

const FADE_MS = 110;

function hasBackdropFilter(element: Element): boolean {
  const style = getComputedStyle(element) as CSSStyleDeclaration & { webkitBackdropFilter?: string };
  const filter = style.backdropFilter || style.webkitBackdropFilter || "";
  return filter !== "" && filter !== "none";
}

export function fadeOutPageView(page: string, root: ParentNode = document): void {
  const view = root.querySelector(`.view[data-v="${CSS.escape(page)}"]`);
  if (!view) return;
  for (const element of view.querySelectorAll(".st")) {
    if (typeof element.animate !== "function") continue;
    const blur = !element.classList.contains("glass") && !hasBackdropFilter(element);
    element.animate(
      [
        { opacity: 1, transform: "translateY(0)", ...(blur ? { filter: "blur(0px)" } : {}) },
        { opacity: 0, transform: "translateY(-6px)", ...(blur ? { filter: "blur(6px)" } : {}) },
      ],
      { duration: FADE_MS, easing: "ease-in", fill: "forwards" },
    );
  }
}
