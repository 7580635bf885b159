import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { defineConfig } from 'vitest/config';

const repositoryRoot = fileURLToPath(new URL('..', import.meta.url));

// The version has one home, the repository's VERSION file, read by the core's build too.
const version = readFileSync(`${repositoryRoot}VERSION`, 'utf8').trim();

// The default backend URL is a deployment value of the core's build; the pages start with the
// same one until the core's settings arrive. scripts/build passes it on when it is overridden.
function defaultBackendUrl(): string {
  const fromEnvironment = process.env.VORNIX_DEFAULT_BACKEND_URL;
  if (fromEnvironment) return fromEnvironment;
  const cmakeLists = readFileSync(`${repositoryRoot}CMakeLists.txt`, 'utf8');
  const match = /set\(VORNIX_DEFAULT_BACKEND_URL "([^"]+)"/.exec(cmakeLists);
  if (!match) throw new Error('CMakeLists.txt sets no VORNIX_DEFAULT_BACKEND_URL');
  return match[1];
}

export default defineConfig({
  define: {
    __VORNIX_VERSION__: JSON.stringify(version),
    __VORNIX_DEFAULT_BACKEND_URL__: JSON.stringify(defaultBackendUrl()),
  },
  oxc: {
    jsx: { runtime: 'automatic', importSource: 'react' },
  },
  build: {
    // Qt 6.4's web engine is Chromium 102; the macOS web view is Safari 15 at the oldest.
    target: ['chrome102', 'safari15'],
    cssTarget: ['chrome102', 'safari15'],
    assetsInlineLimit: 0,
    modulePreload: false,
    outDir: 'dist',
    emptyOutDir: true,
  },
  test: {
    environment: 'jsdom',
    setupFiles: ['./tests/setup.ts'],
    include: ['tests/**/*.test.{ts,tsx}'],
    restoreMocks: true,
  },
});
