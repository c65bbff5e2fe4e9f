// The closed sets every part of the interface shares, as ordered lists: selectors show the values
// in this order and importers check against them. Values match exactly (case-sensitive).

export const HTTP_METHODS = ["GET", "POST", "PUT", "PATCH", "DELETE", "HEAD", "OPTIONS"] as const;
export type HttpMethod = (typeof HTTP_METHODS)[number];

export const ITEM_TYPES = ["collection", "folder", "request", "example", "environment"] as const;
export type ItemType = (typeof ITEM_TYPES)[number];

export const BODY_MODES = ["none", "raw", "urlencoded", "formdata", "binary"] as const;
export type BodyMode = (typeof BODY_MODES)[number];

export const RAW_LANGUAGES = ["json", "text", "xml", "html", "javascript"] as const;
export type RawLanguage = (typeof RAW_LANGUAGES)[number];

export const AUTH_TYPES = ["inherit", "none", "bearer", "basic", "apikey", "digest", "oauth2"] as const;
export type AuthType = (typeof AUTH_TYPES)[number];

export const DIGEST_ALGORITHMS = ["MD5", "MD5-sess", "SHA-256", "SHA-256-sess"] as const;
export type DigestAlgorithm = (typeof DIGEST_ALGORITHMS)[number];

export const OAUTH2_GRANT_TYPES = [
  "authorization_code",
  "authorization_code_pkce",
  "client_credentials",
  "password",
] as const;
export type OAuth2GrantType = (typeof OAUTH2_GRANT_TYPES)[number];

/** Where an API key goes (`in` of an API key authorization). */
export const API_KEY_PLACES = ["header", "query"] as const;
export type ApiKeyPlace = (typeof API_KEY_PLACES)[number];

/** How an OAuth 2.0 client authenticates at the token endpoint. */
export const OAUTH2_CLIENT_AUTHENTICATIONS = ["header", "body"] as const;
export type OAuth2ClientAuthentication = (typeof OAUTH2_CLIENT_AUTHENTICATIONS)[number];

/** Where an OAuth 2.0 access token is added to the request. */
export const OAUTH2_TOKEN_PLACES = ["header", "query"] as const;
export type OAuth2TokenPlace = (typeof OAUTH2_TOKEN_PLACES)[number];

export const FORM_DATA_ROW_KINDS = ["text", "file"] as const;
export type FormDataRowKind = (typeof FORM_DATA_ROW_KINDS)[number];

/** utf8: the example body is the text itself; base64: it is the Base64 of the bytes. */
export const EXAMPLE_BODY_ENCODINGS = ["utf8", "base64"] as const;
export type ExampleBodyEncoding = (typeof EXAMPLE_BODY_ENCODINGS)[number];
