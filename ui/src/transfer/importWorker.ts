// The import worker: reads and recognises chosen files away from the page, so a large file never
// stops the window from drawing, and keeps their items until an import takes them.
import "../shared/zodConfig";
import { serveImports, type ImportServerPort } from "./importWorkerProtocol";

serveImports(self as unknown as ImportServerPort);
