// The progress block of the long-job sheets: an icon, what is happening, the
// percent when one is known, and a bar filled to a share.

import { Icon } from "../../controls";
import type { IconName } from "../../look/icons";
import "./repair.css";

export interface ProgressBlockProps {
  id?: string;
  icon: IconName;
  /** The icon turns. */
  spin?: boolean;
  text: string;
  textId?: string;
  /** Shown as "n%"; null shows none. */
  percent?: number | null;
  percentId?: string;
  /** The bar's share from 0 to 100; null draws no bar. */
  fill?: number | null;
  barId?: string;
}

export function ProgressBlock({ id, icon, spin, text, textId, percent = null, percentId, fill = null, barId }: ProgressBlockProps) {
  const share = fill === null ? null : Math.min(100, Math.max(0, fill));
  return (
    <div className="job-prog" id={id}>
      <div className="job-prog-head">
        <span className="job-prog-ic">
          <Icon name={icon} className={spin ? "spin" : undefined} />
        </span>
        <span className="job-prog-t" id={textId}>
          {text}
        </span>
        {percent !== null && (
          <span className="job-prog-pct" id={percentId}>
            {`${percent}%`}
          </span>
        )}
      </div>
      {share !== null && (
        <div className="job-bar" id={barId} role="progressbar" aria-valuemin={0} aria-valuemax={100} aria-valuenow={share}>
          <span className="job-bar-fill" style={{ width: `${share}%` }} />
        </div>
      )}
    </div>
  );
}
