// A layout effect that runs before those of what follows it. React runs a
// parent's layout effects after all of its children's, so a provider that set
// the document element's attributes in its own would set them after the
// frame's effects had read the styles they change, and the first frame would
// resolve every style twice. Placed as a provider's first child, this runs first.

import { useLayoutEffect } from "react";

export function LayoutFirst<T>({ value, apply }: { value: T; apply: (value: T) => void }) {
  useLayoutEffect(() => apply(value), [value, apply]);
  return null;
}
