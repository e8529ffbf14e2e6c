// The cape on the figure: dissolves, animated strips, the elytra swap and the bits that fly off it.

export { capeOrder, capeKicks, CueMemory, elytraLevels, erosionRows, frameAt, swapStep } from "./timing";
export { capeDissolve, dissolveFragment, type CapeUniforms } from "./dissolve-shader";
