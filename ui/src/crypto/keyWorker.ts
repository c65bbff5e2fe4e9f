// The key operations worker: Argon2id derivations and key wraps away from the page's thread.
import "../shared/zodConfig";
import { serveKeyOps, type KeyOpServerPort } from "./keyWorkerProtocol";
import { loadCrypto } from "./sodium";

serveKeyOps(self as unknown as KeyOpServerPort, loadCrypto());
