// The sidebar's foot: the version line and the maker's links.

import { Icon } from "../controls";
import { useApp } from "../state";
import { sidebarLinks } from "./links";
import { versionLabel } from "../texts/version-label";

export function SidebarFooter() {
  const { version, launcherBuildChannel, service, showError, t } = useApp();
  return (
    <div className="side-foot">
      <span className="side-version">v{versionLabel(version, launcherBuildChannel)}</span>
      <div className="side-links">
        {sidebarLinks.map((link) => (
          <button
            key={link.title}
            type="button"
            className="side-link"
            title={t(link.title)}
            aria-label={t(link.title)}
            onClick={() => service.openUrl(link.address).catch(showError)}
          >
            <Icon name={link.glyph} />
          </button>
        ))}
      </div>
    </div>
  );
}
