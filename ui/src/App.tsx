import { productTitle } from "./product";

export function App() {
  return (
    <main style={{ fontFamily: "system-ui, sans-serif", display: "grid", placeItems: "center", height: "100vh" }}>
      <h1>{productTitle()}</h1>
    </main>
  );
}
