// A real Minecraft status server on 127.0.0.1: minecraft-protocol's own server
// for the game's 1.8.9, with the status answer shaped by the test.

import mc from "minecraft-protocol";

/**
 * Starts the server; `status(response)` may change the answer it sends.
 * Answers { port, address, close() }.
 */
export function startStatusServer({ motd = "A Minecraft Server", maxPlayers = 20, favicon, status } = {}) {
  return new Promise((resolve, reject) => {
    const server = mc.createServer({
      "online-mode": false,
      version: "1.8.9",
      host: "127.0.0.1",
      port: 0,
      motd,
      maxPlayers,
      favicon,
      beforePing: status ? (response) => status(response) ?? response : undefined,
    });
    server.once("error", reject);
    server.on("listening", () => {
      const { port } = server.socketServer.address();
      resolve({
        port,
        address: `127.0.0.1:${port}`,
        close: () => new Promise((done) => (server.socketServer.close(() => done()), server.close())),
      });
    });
  });
}

/** minecraft-protocol's own ping client against the address. */
export function referencePing(port) {
  return mc.ping({ host: "127.0.0.1", port, version: "1.8.9" });
}
