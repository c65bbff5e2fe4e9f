// The plain JavaScript ciphers of a restart against libsodium's, in the program's web view
// (ciphers-webview.entry.ts). Needs `make build` and the e2e packages. From the repository root:
//   VELLORAN_BUILD_DIR=$PWD/build node bench/ui/ciphers-webview.mjs
import { runInPage } from "./pageBundle.mjs";

const result = await runInPage("bench/ui/ciphers-webview.entry.ts", "__vlCiphersBench");
console.log(Object.entries(result).map(([k, v]) => `${k} ${v} ms`).join(", "));
