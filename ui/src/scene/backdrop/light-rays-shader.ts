// Soft light rays fanning in from just off the top-left corner.
//
// The light is written premultiplied, with its brightest channel as alpha.
// Blended in screen mode the result is exactly the screen of the photo and
// the light; composited plainly (WebKitGTK draws an accelerated canvas
// without its blend mode) it is light + photo x (1 - alpha), which stays
// close to screen and never covers the photo.

export const raysVertexShader = `
attribute vec2 aCorner;
void main() {
  gl_Position = vec4(aCorner, 0.0, 1.0);
}
`;

export const raysFragmentShader = `
precision mediump float;
uniform vec2 uSize;
uniform vec2 uPointer;
uniform float uTime;
uniform float uAmount;

void main() {
  vec2 p = gl_FragCoord.xy / uSize.y;
  vec2 d = p - vec2(-0.12, 0.92);
  float a = atan(d.y, d.x);
  float l = length(d);
  float o = a - (-0.42 + 0.05 * uPointer.x - 0.04 * uPointer.y);
  float cone = exp(-o * o / 0.06);
  float t = uTime;
  float r = 0.24 + 0.55 * pow(0.5 + 0.5 * sin(46.0 * a + 0.31 * t), 3.0) +
            0.45 * pow(0.5 + 0.5 * sin(73.0 * a - 0.23 * t + 1.3), 4.0) +
            0.35 * pow(0.5 + 0.5 * sin(21.0 * a + 0.11 * t + 3.1), 2.0);
  float intensity = r * cone * exp(-0.95 * l) * smoothstep(0.02, 0.4, l) * (0.86 + 0.14 * sin(0.7 * t - 3.0 * l)) * uAmount;
  vec3 light = clamp(vec3(1.0, 0.9, 0.7) * intensity, 0.0, 1.0);
  gl_FragColor = vec4(light, max(light.r, max(light.g, light.b)));
}
`;
