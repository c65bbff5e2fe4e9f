export { ResponsePane } from "./ResponsePane";
export { ResponseBodyView } from "./ResponseBodyView";
export { TestResultsView } from "./TestResultsView";
export { exampleFromResponse, EXAMPLE_TOO_LARGE } from "./exampleFromResponse";
export {
  formatDuration,
  formatSize,
  httpStatusTexts,
  LARGE_RESPONSE_BYTES,
  parseSetCookie,
  PREVIEW_IMAGE_TYPES,
  RESPONSE_ERROR_TEXTS,
  responseCookies,
  responseErrorView,
  statusText,
  statusTone,
  suggestedResponseFileName,
  type ResponseCookie,
} from "./format";
