// The thresholding defaults of the package and the demo page: those of the
// localthresh command-line tool, kept here once. Every other field of a
// binarization falls back to the library's own default.
export const DEFAULTS = Object.freeze({
  method: 'sauvola',
  window: 25,
  k: 0.2,
  minOffset: 10,
  high: 255,
  low: 0,
  maskedOut: 0,
  path: 'direct',
});

// The library's mode value of each method name. New formulas are added here.
export const METHODS = Object.freeze({
  niblack: 0,
  sauvola: 1,
});
