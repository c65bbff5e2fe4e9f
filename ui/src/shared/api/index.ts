export { ApiError, NETWORK_ERROR, isApiError } from "./apiError";
export { createApiClient, tokenExpiry, type ApiClient, type ApiClientOptions, type TokenStore } from "./client";
export * from "./records";
export type * from "./requests";
