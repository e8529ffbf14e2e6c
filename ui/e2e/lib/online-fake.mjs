// The online-service fake (build/tesk-online-fake) as a child of a browser
// test: started on port 0, its address read from its first line. `env` points
// a carrier at it, the Microsoft sign-in too; `control` scripts it and `log`
// reads what it received.

import { startFakeProgram } from "./fake-program.mjs";

/**
 * Starts the fake at `fakePath`. Answers { origin, env, control(path, body),
 * log(), stop() }: `control("script", {http: [...], session: [...]})` posts to
 * "/_fake/script"; `log()` answers the request log as the fake keeps it.
 */
export async function startOnlineFake(fakePath) {
  const fake = await startFakeProgram(fakePath, "online fake");
  const origin = fake.origin;
  return {
    ...fake,
    env: {
      TESK_ONLINE_URL: origin,
      TESK_JOIN_URL: `${origin}/session/minecraft/join`,
      TESK_TEXTURE_URL: origin,
      TESK_MICROSOFT_URL: origin,
      TESK_XBOX_USER_URL: origin,
      TESK_XBOX_XSTS_URL: origin,
      TESK_MINECRAFT_URL: origin,
    },
  };
}
