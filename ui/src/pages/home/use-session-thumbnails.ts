// The pictures of the last-game card: whenever the session changes, the first
// four screenshots' thumbnails are asked for at once; failed ones are left out
// and answers for a session that was replaced meanwhile are dropped.

import { useEffect, useState } from "react";
import type { Service, Session } from "../../service/types";
import { SESSION_THUMBNAILS, sessionWorthShowing } from "./home-models";

export function useSessionThumbnails(session: Session | null, service: Service): string[] {
  // The pictures are kept with the session they belong to, so a new session
  // never shows the previous one's, not even for one frame.
  const [shown, setShown] = useState<{ of: Session | null; pictures: string[] }>({ of: null, pictures: [] });
  useEffect(() => {
    if (!sessionWorthShowing(session)) return;
    const paths = session.shots.slice(0, SESSION_THUMBNAILS).map((shot) => shot.path);
    if (paths.length === 0) return;
    let current = true;
    void Promise.allSettled(paths.map((path) => service.shotThumbnail(path))).then((results) => {
      if (!current) return;
      const pictures = results.flatMap((result) =>
        result.status === "fulfilled" && typeof result.value === "string" && result.value ? [result.value] : [],
      );
      setShown({ of: session, pictures });
    });
    return () => {
      current = false;
    };
  }, [session, service]);
  return shown.of === session ? shown.pictures : [];
}
