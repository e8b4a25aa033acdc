// The thresholding defaults of the package and the demo page: those of the
// localthresh command-line tool, kept here once. They suit dark text on
// light paper; invert: true turns light text on dark ground into that case.

// k when none is given, per method, as the tool chooses it.
export const METHOD_K = Object.freeze({
  niblack: -0.2,
  sauvola: 0.12,
});

export const DEFAULTS = Object.freeze({
  method: 'sauvola',
  window: 37,
  k: METHOD_K.sauvola,
  minOffset: 10,
  high: 255,
  low: 0,
  maskedOut: 0,
  invert: false,
  path: 'direct',
});

// The library's mode value of each method name. New formulas are added here
// (with their k in METHOD_K).
export const METHODS = Object.freeze({
  niblack: 0,
  sauvola: 1,
});
