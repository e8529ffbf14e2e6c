// Label and value lines, such as the game folder and the platform; a value
// too long for its line is cut with an ellipsis and shown in full as tooltip.

import "./repair.css";

export interface Fact {
  label: string;
  value: string;
  id?: string;
  /** Paths are set in the monospace face. */
  mono?: boolean;
}

export function FactRows({ facts }: { facts: Fact[] }) {
  return (
    <dl className="job-facts">
      {facts.map((fact) => (
        <div className="job-fact" key={fact.label}>
          <dt>{fact.label}</dt>
          <dd id={fact.id} className={fact.mono ? "mono" : undefined} title={fact.value}>
            {fact.value}
          </dd>
        </div>
      ))}
    </dl>
  );
}
