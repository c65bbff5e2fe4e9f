/** A failed service call. Status 0 with "NETWORK_ERROR" means the service was not reached. */
export class ApiError extends Error {
  override name = "ApiError";

  constructor(
    readonly status: number,
    readonly code: string,
    message: string,
    readonly details: Record<string, unknown> = {},
    options?: { cause?: unknown },
  ) {
    super(message, options);
  }
}

export const NETWORK_ERROR = "NETWORK_ERROR";
export const NETWORK_MESSAGE = "Can't reach Velloran servers.";

export function networkError(cause: unknown): ApiError {
  return new ApiError(0, NETWORK_ERROR, NETWORK_MESSAGE, {}, { cause });
}

export function isApiError(error: unknown, code?: string): error is ApiError {
  return error instanceof ApiError && (code === undefined || error.code === code);
}
