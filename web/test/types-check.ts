// Compiled by tsc --noEmit --strict in the test command: the declarations
// describe the package as a TypeScript user calls it.
import {
  binarize, binarizeIntegral, integrate, methodDefaults, memoryUse, LocalThreshError, statusCode,
  DEFAULTS, METHODS, METHOD_K, METHOD_PARAMETERS,
  type BinarizeOptions, type IntegralImages, type MethodDefaults,
} from '../src/index.js';

const pixels = new Uint8Array(12);
const options: BinarizeOptions = { method: 'wolf', window: [3, 5], k: 0.5, mask: null, invert: false, path: 'direct' };
const out: Uint8Array = binarize(pixels, 4, 3, options);
const alsoSquare: Uint8Array = binarize(pixels, 4, 3, { window: { width: 3, height: 3 }, percent: 10, constant: 2 });
const integral: IntegralImages = integrate(pixels, 4, 3, { mask: new Uint8Array(12) });
const count: Uint32Array | undefined = integral.count;
const again: Uint8Array = binarizeIntegral(pixels, 4, 3, integral, { method: 'niblack', minOffset: 5 });
const d: MethodDefaults = methodDefaults('phansalkar');
const sum: number = d.p + d.q + d.range + METHOD_K.sauvola + METHODS.niblack + DEFAULTS.window;
const names: readonly string[] = METHOD_PARAMETERS.bradley;
const { heapInUse, memoryBytes } = memoryUse();
try {
  binarize(pixels, 4, 3, { window: 4 });
} catch (e) {
  if (e instanceof LocalThreshError) {
    const status: string = e.status;
    const code: number = e.code;
    console.log(status, code === statusCode.xip_localThresh_errEvenWidth);
  }
}
console.log(out, alsoSquare, count, again, sum, names, heapInUse, memoryBytes);
