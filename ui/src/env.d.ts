/** Base URL of the service's REST API, fixed when the interface is built. */
declare const __VL_SERVICE_URL__: string;

/** The URL of the script engine's image, made by the build (see vite.config.ts). */
declare module "virtual:velloran-engine-image" {
  const url: string;
  export default url;
}
