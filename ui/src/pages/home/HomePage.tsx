// The page "home": the greeting and chips, the note pills, the last game, the
// capsules of the newest change and of the wardrobe, and the launch dock. The
// right part of the stage stays free for the figure and the action rail.

import { PageView } from "../../page-parts";
import { useApp, useExtras } from "../../state";
import { ChangelogCapsule, CapeCapsule } from "./HomeCapsules";
import { HomeGreeting } from "./HomeGreeting";
import { LaunchDock } from "./LaunchDock";
import { NotePills } from "./NotePills";
import { SessionCard } from "./SessionCard";
import { sessionWorthShowing } from "./home-models";
import { useSessionThumbnails } from "./use-session-thumbnails";
import "./home.css";

export function HomePage() {
  return (
    <PageView name="home">
      <HomeContent />
    </PageView>
  );
}

function HomeContent() {
  const { service, launch } = useApp();
  const { session } = useExtras();
  const pictures = useSessionThumbnails(session, service);
  return (
    <div className="home-page">
      <HomeGreeting />
      <NotePills />
      <div className="home-side">
        {sessionWorthShowing(session) && launch.state === "idle" && <SessionCard session={session} pictures={pictures} />}
        <ChangelogCapsule />
        <CapeCapsule />
      </div>
      <LaunchDock />
    </div>
  );
}
