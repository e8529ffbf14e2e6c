// A server's signal: five bars by latency once it answered, pulsing bars
// while the ping runs, a crossed circle when it is offline.

import { Icon } from "../../controls";
import type { ServerStatus } from "../../service/types";
import type { TextFunction } from "../../texts";
import { SIGNAL_BARS, signalLevel } from "./server-rules";

export function SignalBars({ status, t }: { status: ServerStatus | undefined; t: TextFunction }) {
  if (status && !status.online)
    return (
      <span className="signal offline" title={t("servers.offline")} data-signal="offline">
        <Icon name="xCircle" />
      </span>
    );
  const level = status ? signalLevel(status.latencyMs) : 0;
  const title = !status ? t("servers.pinging") : `${status.latencyMs ?? "?"} ms`;
  const weak = level > 0 && level <= 2;
  return (
    <span
      className={`signal${status ? "" : " pinging"}${weak ? " weak" : ""}`}
      title={title}
      data-signal={status ? String(level) : "pinging"}
    >
      {SIGNAL_BARS.map((height, index) => (
        <i key={height} className={index < level ? "on" : undefined} style={{ height, animationDelay: `${index * 0.12}s` }} />
      ))}
    </span>
  );
}
