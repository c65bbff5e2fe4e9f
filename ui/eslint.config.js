import js from "@eslint/js";
import tseslint from "typescript-eslint";
import reactHooks from "eslint-plugin-react-hooks";

// Layers of the interface, lowest first. A folder may import only the folders listed for it;
// the message names what is allowed so a refused import explains itself.
const FOLDERS = ["shared", "platform", "crypto", "sync", "request", "scripts", "workspace", "account", "transfer", "app"];
const FEATURES = ["request", "scripts", "workspace", "account", "transfer"];
const ALLOWED = {
  shared: [],
  platform: ["shared"],
  crypto: ["shared", "platform"],
  sync: ["shared", "platform", "crypto"],
  ...Object.fromEntries(FEATURES.map((f) => [f, ["shared", "platform", "crypto", "sync", ...FEATURES]])),
  app: FOLDERS,
};

function layerRule(folder) {
  const refused = FOLDERS.filter((f) => f !== folder && !ALLOWED[folder].includes(f));
  return {
    files: [`src/${folder}/**/*.{ts,tsx}`],
    rules: {
      "no-restricted-imports": [
        "error",
        {
          patterns: refused.map((f) => ({
            group: [`**/${f}`, `**/${f}/**`],
            message: `src/${folder} may import only: ${ALLOWED[folder].join(", ") || "nothing of ours"}.`,
          })),
        },
      ],
    },
  };
}

export default tseslint.config(
  { ignores: ["dist/**", "node_modules/**"] },
  js.configs.recommended,
  ...tseslint.configs.recommended,
  {
    plugins: { "react-hooks": reactHooks },
    rules: {
      ...reactHooks.configs.recommended.rules,
      "no-eval": "error",
      "no-new-func": "error",
      "@typescript-eslint/no-unused-vars": ["error", { argsIgnorePattern: "^_", varsIgnorePattern: "^_" }],
    },
  },
  ...FOLDERS.map(layerRule),
);
