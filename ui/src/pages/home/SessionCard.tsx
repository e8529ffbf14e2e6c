// The card of the last game: how long it lasted, the server it was on, and a
// strip of its first screenshots that leads to the screenshots page.

import { Icon, SurfaceRim } from "../../controls";
import type { Session } from "../../service/types";
import { useApp, useExtras } from "../../state";
import { countText } from "../../texts";
import { sessionDuration } from "./home-models";

export interface SessionCardProps {
  session: Session;
  pictures: string[];
}

export function SessionCard({ session, pictures }: SessionCardProps) {
  const { t, go } = useApp();
  const { dismissSession } = useExtras();
  const more = session.shots.length - pictures.length;
  return (
    <section className="session-card st glass" data-rim="">
      <div className="session-head">
        <Icon name="clock" />
        <span className="session-title">{t("home.sessionTitle")}</span>
        <button type="button" className="session-close" aria-label={t("common.close")} title={t("common.close")} onClick={dismissSession}>
          <Icon name="close" />
        </button>
      </div>
      <div className="session-lines">
        <span>{t("home.sessionPlayed", sessionDuration(session.seconds, t))}</span>
        {session.server && <span className="session-server">{t("home.sessionServer", session.server)}</span>}
      </div>
      {pictures.length > 0 && (
        <button type="button" className="session-shots" title={countText(t, "home.sessionShots", session.shots.length, session.shots.length)} onClick={() => go("shots")}>
          {pictures.map((picture, index) => (
            <img key={index} src={picture} alt="" draggable={false} />
          ))}
          {more > 0 && <span className="session-more">+{more}</span>}
        </button>
      )}
      <SurfaceRim />
    </section>
  );
}
