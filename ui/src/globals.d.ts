// Fixed when the pages are built (vite.config.ts).
declare const __VORNIX_VERSION__: string;
declare const __VORNIX_DEFAULT_BACKEND_URL__: string;
