/** Base URL of the service's REST API, fixed when the interface is built. */
declare const __VL_SERVICE_URL__: string;
