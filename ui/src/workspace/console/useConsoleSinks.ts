import { useEffect } from "react";
import { configureOAuth2Host } from "../../request/oauth2Host";
import { setLocalDataConsole } from "../../sync/localStoreSession";
import { consoleActions } from "./consoleStore";

/** While a workbench is open, the OAuth 2.0 exchanges and the local data message go to the console. */
export function useConsoleSinks(): void {
  useEffect(() => {
    configureOAuth2Host({ log: (entry) => consoleActions.add(entry) });
    setLocalDataConsole((entry) => consoleActions.add({ ...entry, ts: Date.now() }));
  }, []);
}
