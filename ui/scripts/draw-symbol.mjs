// Draws the product symbol: a violet ring around a dark disc that holds a green "V". Written as an
// indexed PNG (8-bit palette with transparency): 1080 pixels square for the pages, 256 for the
// shell's application and tray icon (a tray host sizes its icon windows by the image). Run with
// `npm run draw-symbol` after changing the drawing.
import { writeFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { deflateSync } from 'node:zlib';

// The drawing's coordinates are on a 1080-unit square, scaled to the image's size.
const design = 1080;
const samplesPerAxis = 4;
const centre = design / 2;

const transparent = [0, 0, 0, 0];
const violet = [139, 92, 246, 255];
const night = [26, 5, 51, 255];
const green = [16, 224, 139, 255];

const vShape = [
  [300, 318], [412, 318], [540, 580], [668, 318], [780, 318], [540, 800],
];

function insidePolygon(x, y, points) {
  let inside = false;
  for (let i = 0, j = points.length - 1; i < points.length; j = i++) {
    const [xi, yi] = points[i];
    const [xj, yj] = points[j];
    if (yi > y !== yj > y && x < ((xj - xi) * (y - yi)) / (yj - yi) + xi) inside = !inside;
  }
  return inside;
}

// The colour at one point; later layers lie over earlier ones.
function colourAt(x, y) {
  const distance = Math.hypot(x - centre, y - centre);
  if (insidePolygon(x, y, vShape)) return green;
  if (distance <= 418) return night;
  if (distance >= 448 && distance <= 520) return violet;
  return transparent;
}

// Every blend of two base colours in 16 steps: enough for smooth edges, small enough for a palette.
const bases = [transparent, violet, night, green];
const palette = [];
for (let a = 0; a < bases.length; a++) {
  for (let b = a; b < bases.length; b++) {
    for (let step = 0; step <= 15; step++) {
      const t = step / 15;
      const blended = premultiplied(bases[a]).map((value, k) => value * (1 - t) + premultiplied(bases[b])[k] * t);
      if (!palette.some((entry) => entry.every((value, k) => Math.abs(value - blended[k]) < 0.5))) palette.push(blended);
    }
  }
}

function premultiplied([r, g, b, alpha]) {
  return [(r * alpha) / 255, (g * alpha) / 255, (b * alpha) / 255, alpha];
}

function nearestEntry(colour) {
  let best = 0;
  let bestDistance = Infinity;
  palette.forEach((entry, index) => {
    const distance = entry.reduce((sum, value, k) => sum + (value - colour[k]) ** 2, 0);
    if (distance < bestDistance) [best, bestDistance] = [index, distance];
  });
  return best;
}

// One palette index per pixel, each row led by its PNG filter type (0: none).
function paletteIndices(size) {
  const scale = design / size;
  const indices = Buffer.alloc((size + 1) * size);
  const cache = new Map();
  for (let y = 0; y < size; y++) {
    for (let x = 0; x < size; x++) {
      const sum = [0, 0, 0, 0];
      for (let sy = 0; sy < samplesPerAxis; sy++) {
        for (let sx = 0; sx < samplesPerAxis; sx++) {
          const point = [(x + (sx + 0.5) / samplesPerAxis) * scale, (y + (sy + 0.5) / samplesPerAxis) * scale];
          premultiplied(colourAt(...point)).forEach((value, k) => (sum[k] += value));
        }
      }
      const average = sum.map((value) => value / samplesPerAxis ** 2);
      const key = average.map((value) => Math.round(value)).join(',');
      if (!cache.has(key)) cache.set(key, nearestEntry(average));
      indices[y * (size + 1) + 1 + x] = cache.get(key);
    }
  }
  return indices;
}

function straight([r, g, b, alpha]) {
  return alpha === 0 ? [0, 0, 0, 0] : [(r * 255) / alpha, (g * 255) / alpha, (b * 255) / alpha, alpha].map(Math.round);
}

const crcTable = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});

function crc32(bytes) {
  let c = 0xffffffff;
  for (const byte of bytes) c = crcTable[(c ^ byte) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

function chunk(type, data) {
  const length = Buffer.alloc(4);
  length.writeUInt32BE(data.length);
  const body = Buffer.concat([Buffer.from(type, 'ascii'), data]);
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(body));
  return Buffer.concat([length, body, crc]);
}

function symbolPng(size) {
  const header = Buffer.alloc(13);
  header.writeUInt32BE(size, 0);
  header.writeUInt32BE(size, 4);
  header.set([8, 3, 0, 0, 0], 8); // 8-bit depth, palette colour, default compression/filter/interlace
  const colours = palette.map(straight);
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', header),
    chunk('PLTE', Buffer.from(colours.flatMap(([r, g, b]) => [r, g, b]))),
    chunk('tRNS', Buffer.from(colours.map(([, , , alpha]) => alpha))),
    chunk('IDAT', deflateSync(paletteIndices(size), { level: 9 })),
    chunk('IEND', Buffer.alloc(0)),
  ]);
}

for (const [target, size] of [['../src/assets/vornix-symbol.png', 1080], ['../../src/shell/resources/vornix-agent.png', 256]]) {
  const png = symbolPng(size);
  writeFileSync(fileURLToPath(new URL(target, import.meta.url)), png);
  console.log(`${target}: ${size}x${size}, ${palette.length} palette entries, ${png.length} bytes`);
}
