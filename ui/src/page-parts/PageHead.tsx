// The header of a read-only page: the scrambled title and the count on the
// photo, with the page's action buttons at the right.

import type { ReactNode } from "react";
import { ScrambleText } from "../effects";
import "./page-head.css";

export interface PageHeadProps {
  title: string;
  /** The count beside the title; none when null. */
  count: string | null;
  children?: ReactNode;
}

export function PageHead({ title, count, children }: PageHeadProps) {
  return (
    <header className="doc-head st">
      <h1 className="on-photo">
        <ScrambleText text={title} />
      </h1>
      {count !== null && <span className="doc-count">{count}</span>}
      {children && <div className="doc-actions">{children}</div>}
    </header>
  );
}
