import { productTitle } from "./product";
import type { BootInfo, PageAssets, Service } from "./service/types";

export interface AppProps {
  assets: PageAssets;
  service: Service;
  boot: BootInfo;
}

// Stands in for the page layout until the state providers and the frame land:
// it shows that the page booted and which launcher answered.
export function App({ assets, boot }: AppProps) {
  return (
    <main
      data-booted={boot.version}
      style={{ fontFamily: "system-ui, sans-serif", display: "grid", placeItems: "center", height: "100vh" }}
    >
      <div style={{ textAlign: "center" }}>
        <img src={assets.defaultHead} width={64} height={64} alt="" style={{ imageRendering: "pixelated" }} />
        <h1>{productTitle()}</h1>
        <p>
          {boot.version} · {boot.platform}
        </p>
      </div>
    </main>
  );
}
