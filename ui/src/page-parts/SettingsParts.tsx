// The building blocks of the settings pages: a titled glass block, a row with
// its label, hint and control, and a row that is itself a button.

import type { ReactNode } from "react";
import { Chevron, Icon, SurfaceRim } from "../controls";
import { ScrambleText } from "../effects";

export function Block({ title, className, children }: { title?: string; className?: string; children: ReactNode }) {
  return (
    <section className={className ? `block st glass ${className}` : "block st glass"} data-rim="">
      {title && <h2 className="block-title">{title}</h2>}
      {children}
      <SurfaceRim />
    </section>
  );
}

export interface RowProps {
  label: ReactNode;
  hint?: ReactNode;
  className?: string;
  title?: string;
  children?: ReactNode;
}

function RowText({ label, hint, title }: Pick<RowProps, "label" | "hint" | "title">) {
  return (
    <span className="row-text" title={title}>
      <span className="row-label">{label}</span>
      {hint !== undefined && hint !== null && hint !== "" && <span className="row-hint">{hint}</span>}
    </span>
  );
}

export function Row({ label, hint, className, title, children }: RowProps) {
  return (
    <div className={className ? `row ${className}` : "row"}>
      <RowText label={label} hint={hint} title={title} />
      {children !== undefined && <div className="row-end">{children}</div>}
    </div>
  );
}

export interface ActionRowProps extends RowProps {
  onClick: () => void;
  disabled?: boolean;
  /** The mark at the row's end: a chevron for rows that open something, an arrow for links. */
  mark?: "chevron" | "external" | null;
}

export function ActionRow({ label, hint, className, title, children, onClick, disabled, mark = "chevron" }: ActionRowProps) {
  return (
    <button type="button" className={className ? `row act ${className}` : "row act"} disabled={disabled} onClick={onClick}>
      <RowText label={label} hint={hint} title={title} />
      {(children !== undefined || mark) && (
        <span className="row-end">
          {children}
          {mark === "chevron" && <Chevron />}
          {mark === "external" && <Icon name="external" className="row-mark" />}
        </span>
      )}
    </button>
  );
}

/** The title of a settings page, on the photo above its blocks. */
export function PageTitle({ text }: { text: string }) {
  return (
    <h1 className="settings-title on-photo st">
      <ScrambleText text={text} />
    </h1>
  );
}
