import vue from "@vitejs/plugin-vue";
import { defineConfig } from "vite";

// The start page is embedded into the program under fixed keys, so its bundle, style sheet and
// the component's scope attribute keep the same names from build to build.
const SCRIPT_BUNDLE = "assets/index-DWJ42wMV.js";
const STYLE_SHEET = "assets/index-BNVoTOhr.css";
const APP_SCOPE_ID = "f927f6a7";

function componentId(filepath, source, isProduction, getHash) {
  return filepath === "src/App.vue" ? APP_SCOPE_ID : getHash(filepath + source);
}

function assetName(asset) {
  if (asset.names.some((name) => name.endsWith(".css"))) return STYLE_SHEET;
  return "assets/[name]-[hash][extname]";
}

export default defineConfig({
  plugins: [vue({ features: { componentIdGenerator: componentId } })],
  clearScreen: false,
  // The development page server named in the application definition.
  server: { host: "127.0.0.1", port: 1420, strictPort: true },
  build: {
    outDir: "dist",
    rolldownOptions: {
      output: {
        entryFileNames: SCRIPT_BUNDLE,
        assetFileNames: assetName,
      },
    },
  },
  test: {
    environment: "happy-dom",
    include: ["tests/page/**/*.test.js"],
  },
});
