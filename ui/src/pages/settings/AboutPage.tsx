// The page "about": the product with its version and platform, the launcher's
// update channel with a check, and the credit links.

import { Switch } from "../../controls";
import { ActionRow, Block, PageView, Row } from "../../page-parts";
import { versionLabel } from "../../texts/version-label";
import { PRODUCT_NAME } from "../../product";
import { LOGO_MARK } from "../../service/page-assets";
import { useApp } from "../../state";
import { platformWord } from "../../texts";
import { creditLinks, shownAddress } from "./about-links";
import { useBusyCall } from "./use-busy-call";
import "./settings.css";

const UPDATE_RUNNING = new Set(["downloading", "verifying", "restarting"]);

export function AboutPage() {
  return (
    <PageView name="about">
      <AboutContent />
    </PageView>
  );
}

function AboutHead() {
  const { t, version, launcherBuildChannel, platform } = useApp();
  return (
    <Block className="about-head">
      <img className="about-logo" src={LOGO_MARK} alt="" width={64} height={64} />
      <div className="about-name">
        <h1>
          {PRODUCT_NAME}
          <span className="about-version">
            <span className="about-v">v</span>
            {versionLabel(version, launcherBuildChannel)}
          </span>
        </h1>
        <p className="about-subtitle">{t("about.subtitle", platformWord(platform))}</p>
      </div>
    </Block>
  );
}

function ChannelBlock() {
  const { t, config, updateRun, setLauncherChannel, checkLauncherUpdate } = useApp();
  // The switch and the check share one busy flag.
  const [busy, run] = useBusyCall();
  const locked = busy || UPDATE_RUNNING.has(updateRun.phase);
  return (
    <Block title={t("update.channelSection")}>
      <Row label={t("update.betaChannel")}>
        <Switch
          on={config.launcherChannel === "beta"}
          label={t("update.betaChannel")}
          disabled={locked}
          onChange={(on) => run(() => setLauncherChannel(on ? "beta" : "stable"))}
        />
      </Row>
      <ActionRow label={t("update.checkChannel")} disabled={locked} onClick={() => run(checkLauncherUpdate)} />
    </Block>
  );
}

function CreditsBlock() {
  const { t, service, showError } = useApp();
  return (
    <Block title={t("about.credits")}>
      {creditLinks.map((link) => (
        <ActionRow
          key={link.title}
          label={t(link.title)}
          hint={link.hint ? t(link.hint) : shownAddress(link.address)}
          mark="external"
          onClick={() => service.openUrl(link.address).catch(showError)}
        >
          {link.detail && <span className="row-detail">{"key" in link.detail ? t(link.detail.key) : link.detail.text}</span>}
        </ActionRow>
      ))}
    </Block>
  );
}

function AboutContent() {
  return (
    <div className="settings-page narrow">
      <AboutHead />
      <ChannelBlock />
      <CreditsBlock />
    </div>
  );
}
