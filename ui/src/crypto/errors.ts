/** Any failure to open an envelope; the underlying failure is its cause. */
export class EnvelopeDecodeError extends Error {
  override name = "EnvelopeDecodeError";
}

/** No key of the wanted version is held for the workspace. */
export class MissingWorkspaceKeyError extends EnvelopeDecodeError {
  override name = "MissingWorkspaceKeyError";
}

export class WrongPassphraseError extends Error {
  override name = "WrongPassphraseError";
  constructor(options?: ErrorOptions) {
    super("That passphrase is incorrect.", options);
  }
}

export class InvalidRecoveryKeyError extends Error {
  override name = "InvalidRecoveryKeyError";
  constructor(options?: ErrorOptions) {
    super("This Recovery Key is not valid.", options);
  }
}

/** Key material that cannot be used; the message is the reason. */
export class KeyMaterialError extends Error {
  override name = "KeyMaterialError";
}
