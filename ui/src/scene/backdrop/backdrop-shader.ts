// The backdrop's shaders: one full-screen triangle and a fragment shader that
// brings the photo to life (parallax, leaves, the fox, lanterns, sunbeams,
// dust motes) and grades it. The living effects belong to the default
// picture's content and are switched off for other photos.

export const backdropVertexShader = `#version 300 es
out vec2 vScreen;
void main() {
  vec2 corner = vec2(float((gl_VertexID & 1) << 2) - 1.0, float((gl_VertexID & 2) << 1) - 1.0);
  vScreen = vec2(corner.x * 0.5 + 0.5, 0.5 - corner.y * 0.5);
  gl_Position = vec4(corner, 0.0, 1.0);
}
`;

export const backdropFragmentShader = `#version 300 es
precision highp float;

in vec2 vScreen;
out vec4 outColour;

uniform sampler2D uPhoto;
uniform sampler2D uDepth;
uniform vec4 uWindow;    // visible size (xy) and top-left (zw) on the picture
uniform vec2 uPointer;   // smoothed pointer, -1..1
uniform float uFocus;    // blur 0..1
uniform float uDim;
uniform float uSat;
uniform float uTime;
uniform float uNight;
uniform float uCustom;   // 1 for a photo other than the default picture
uniform vec4 uTint;      // theme tint colour and alpha
uniform vec4 uDaylight;  // daylight colour and amount
uniform float uLodShift; // mip levels the uploaded photo lies below its full size

const vec2 ASPECT = vec2(1.6667, 1.0);
const vec2 LIGHT = vec2(-0.12, 0.08);
const vec2 FOX = vec2(0.393, 0.712);
const vec2 FOX_RADII = vec2(0.1, 0.118);
const float FOX_FLOOR = 0.815;

// Smoothstep that also runs downwards (from > to), which the built-in leaves undefined.
float ease(float from, float to, float x) {
  float t = clamp((x - from) / (to - from), 0.0, 1.0);
  return t * t * (3.0 - 2.0 * t);
}

float hash(vec2 p) {
  p = fract(p * vec2(123.34, 456.21));
  p += dot(p, p + 45.32);
  return fract(p.x * p.y);
}

float noise(vec2 p) {
  vec2 cell = floor(p);
  vec2 f = fract(p);
  vec2 u = f * f * (3.0 - 2.0 * f);
  float a = hash(cell);
  float b = hash(cell + vec2(1.0, 0.0));
  float c = hash(cell + vec2(0.0, 1.0));
  float d = hash(cell + vec2(1.0, 1.0));
  return mix(mix(a, b, u.x), mix(c, d, u.x), u.y);
}

vec3 blurred(vec2 uv) {
  float level = uFocus * 5.4;
  float radius = exp2(level) * 0.00085;
  // The same picture's level in a photo kept smaller than its full size.
  float lod = max(level - uLodShift, 0.0);
  vec3 c = textureLod(uPhoto, uv, lod).rgb * 0.22;
  for (int i = 0; i < 6; i++) {
    float angle = float(i) * 1.0471976;
    vec2 offset = vec2(cos(angle), sin(angle)) * radius / ASPECT;
    c += textureLod(uPhoto, uv + offset, lod).rgb * 0.13;
  }
  return c;
}

vec3 sharpened(vec2 uv) {
  vec3 c = texture(uPhoto, uv).rgb;
  vec3 around = (texture(uPhoto, uv + vec2(0.00067, 0.0)).rgb + texture(uPhoto, uv - vec2(0.00067, 0.0)).rgb +
                 texture(uPhoto, uv + vec2(0.0, 0.00111)).rgb + texture(uPhoto, uv - vec2(0.0, 0.00111)).rgb) * 0.25;
  return max(c + (c - around) * 0.85, 0.0);
}

float lantern(vec2 uv, vec2 at, float sharpness, float seed, float t) {
  vec2 d = (uv - at) * ASPECT;
  return exp(-dot(d, d) * sharpness) * (0.72 + 0.28 * noise(vec2(3.1 * t, seed)));
}

float motes(vec2 uv, float t) {
  float sum = 0.0;
  for (int layer = 0; layer < 3; layer++) {
    float i = float(layer);
    vec2 drift = vec2(t * (0.035 + 0.012 * i), -0.05 * t);
    vec2 g = (uv * ASPECT - drift) * (9.0 + 6.0 * i) + 7.3 * i;
    vec2 cell = floor(g);
    float h = hash(cell + i);
    if (h < 0.58) continue;
    vec2 centre = 0.5 + (vec2(hash(cell + 3.1), hash(cell + 7.7)) - 0.5) * 0.72 +
                  0.09 * vec2(sin(0.6 * t + 6.28 * h), cos(0.47 * t + 9.0 * h));
    float radius = 0.06 - 0.012 * i;
    float spot = ease(radius, 0.0, length(fract(g) - centre));
    sum += spot * (0.5 + 0.5 * sin(t * (0.6 + h) + 40.0 * h));
  }
  return sum;
}

void main() {
  vec2 v = vScreen;
  float t = uTime;
  bool living = uCustom < 0.5;

  vec2 uv = uWindow.xy * v + uWindow.zw;
  vec2 depthLeaf = texture(uDepth, uv).rg;
  uv += uPointer * (depthLeaf.r - 0.32) * vec2(0.026, 0.018) * (1.0 - 0.6 * uFocus);
  depthLeaf = texture(uDepth, uv).rg;

  if (living) {
    float w = sin(26.0 * uv.y + 0.85 * t + 1.6 * sin(16.0 * uv.x + 0.37 * t));
    uv += depthLeaf.g * vec2(0.0032 * w, 0.0019 * cos(22.0 * uv.x + 0.63 * t));

    float body = ease(1.0, 0.42, length((uv - FOX) / FOX_RADII));
    float breath = 0.5 + 0.5 * sin(1.2 * t);
    breath = breath * breath * (3.0 - 2.0 * breath);
    uv.y -= body * (uv.y - FOX_FLOOR) * 0.026 * breath;
  }

  vec3 c = uFocus > 0.004 ? blurred(uv) : sharpened(uv);

  if (living) {
    float glow = lantern(uv, vec2(0.317, 0.37), 80.0, 1.0, t) + lantern(uv, vec2(0.975, 0.131), 100.0, 5.0, t) +
                 lantern(uv, vec2(0.917, 0.319), 130.0, 9.0, t);
    c += vec3(1.0, 0.66, 0.32) * glow * 0.13 * (1.0 - 0.7 * uFocus) * (1.0 + 1.4 * uNight);

    vec2 d = (uv - LIGHT) * ASPECT;
    float a = atan(d.y, d.x);
    float l = length(d);
    float r = noise(vec2(13.0 * a, 0.07 * t)) * noise(vec2(31.0 * a, -0.1 * t + 4.0));
    c += vec3(1.0, 0.87, 0.62) * r * r * ease(1.55, 0.25, l) * 0.24 * (1.0 - 0.85 * uFocus) * (1.0 - 0.85 * uNight);
    c += vec3(1.0, 0.92, 0.74) * motes(uv, t) * ease(1.4, 0.2, l) * 0.55 * (1.0 - uFocus);
  }

  // The tone curve is only meant for 0..1; glows above white stay white.
  c = clamp(c, 0.0, 1.0);
  c = mix(c, c * c * (3.0 - 2.0 * c), 0.28);
  float luminance = dot(c, vec3(0.299, 0.587, 0.114));
  c = mix(vec3(luminance), c, uSat) * uDim;
  c = mix(c, c * uDaylight.rgb, uDaylight.a);
  c = mix(c, uTint.rgb, uTint.a);
  vec2 edge = v - 0.5;
  c *= 1.0 - 0.42 * dot(edge, edge);
  outColour = vec4(c, 1.0);
}
`;
