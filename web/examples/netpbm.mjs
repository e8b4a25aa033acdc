// Raw PGM (P5) and PPM (P6) files, 8 or 16 bits per sample, read to 8-bit
// grey by the localthresh tool's rules: samples scaled to 0..255 as
// round(v * 255 / maxValue), colour reduced with the BT.601 luma weights in
// 10-bit fixed point, (306 R + 601 G + 117 B + 512) >> 10.

const isSpace = (c) => c === 0x20 || (c >= 0x09 && c <= 0x0d);

export function readNetpbm(bytes, name = 'input') {
  const fail = (why) => { throw new Error(`${name}: ${why}`); };
  if (bytes.length < 2 || bytes[0] !== 0x50 || (bytes[1] !== 0x35 && bytes[1] !== 0x36)) {
    fail('not a raw PGM (P5) or PPM (P6) file');
  }
  const colour = bytes[1] === 0x36;
  let pos = 2;
  const number = (what) => {
    for (;;) {
      while (pos < bytes.length && isSpace(bytes[pos])) ++pos;
      if (bytes[pos] !== 0x23) break;                     // '#' comment to the end of the line
      while (pos < bytes.length && bytes[pos] !== 0x0a) ++pos;
    }
    let value = 0;
    const start = pos;
    while (pos < bytes.length && bytes[pos] >= 0x30 && bytes[pos] <= 0x39) {
      value = value * 10 + bytes[pos++] - 0x30;
      if (value > 0xffffffff) fail(`${what} out of range`);
    }
    if (pos === start) fail(`bad header: no ${what}`);
    return value;
  };
  const width = number('width');
  const height = number('height');
  const maxValue = number('maximum value');
  if (width < 1 || height < 1 || width * height > 2 ** 31 - 1) fail(`bad size ${width} x ${height}`);
  if (maxValue < 1 || maxValue > 65535) fail('maximum value must be 1 to 65535');
  if (!isSpace(bytes[pos++])) fail('bad header');
  const channels = colour ? 3 : 1;
  const sampleBytes = maxValue > 255 ? 2 : 1;
  if (bytes.length - pos < width * height * channels * sampleBytes) fail('truncated data');
  const scaleTo8 = (v) => {
    if (v > maxValue) fail('a sample is above the maximum value');
    return Math.floor((v * 510 + maxValue) / (maxValue * 2));
  };
  const sample = sampleBytes === 2
    ? () => { const v = (bytes[pos] << 8) | bytes[pos + 1]; pos += 2; return scaleTo8(v); }
    : () => scaleTo8(bytes[pos++]);
  const pixels = new Uint8Array(width * height);
  for (let i = 0; i < pixels.length; ++i) {
    pixels[i] = colour ? (306 * sample() + 601 * sample() + 117 * sample() + 512) >> 10 : sample();
  }
  return { width, height, pixels };
}

export function writePgm(pixels, width, height) {
  const header = new TextEncoder().encode(`P5\n${width} ${height}\n255\n`);
  const file = new Uint8Array(header.length + pixels.length);
  file.set(header);
  file.set(pixels, header.length);
  return file;
}
