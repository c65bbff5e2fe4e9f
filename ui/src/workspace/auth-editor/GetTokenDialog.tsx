import { useState } from "react";
import { Banner } from "../../shared/ui/Banner";
import { Button } from "../../shared/ui/Button";
import { Dialog } from "../../shared/ui/Dialog";
import { Spinner } from "../../shared/ui/Spinner";
import { TextField } from "../../shared/ui/TextField";
import { handleOAuth2Callback, reopenOAuth2Browser, resetOAuth2Flow, useOAuth2FlowStore } from "../../request/oauth2Flow";
import { tokenExpiryText } from "./tokenExpiry";
import { useNow } from "./useNow";

/** Shows the one OAuth 2.0 flow; closing it in any way abandons the flow. */
export function GetTokenDialog({ open, onClose }: { open: boolean; onClose: () => void }) {
  const flow = useOAuth2FlowStore();
  const [pasted, setPasted] = useState("");
  const now = useNow();
  const close = () => {
    resetOAuth2Flow();
    setPasted("");
    onClose();
  };
  const paste = () => {
    const text = pasted.trim();
    if (text !== "") handleOAuth2Callback(text);
  };
  const done = flow.status === "done" && flow.token;
  return (
    <Dialog
      open={open}
      onOpenChange={(next) => !next && close()}
      title="Get new access token"
      size="md"
      testId="oauth2-dialog"
      footer={
        <Button variant={done ? "primary" : "secondary"} data-testid="oauth2-close" onClick={close}>
          {done ? "Use token" : "Close"}
        </Button>
      }
    >
      {(flow.status === "idle" || flow.status === "exchanging") && (
        <div className="vl-auth-progress" data-testid="oauth2-exchanging">
          <Spinner /> Getting the token…
        </div>
      )}
      {flow.status === "waiting" && (
        <div className="vl-auth-waiting" data-testid="oauth2-waiting">
          <div className="vl-auth-progress">
            <Spinner /> Finish signing in in your browser. Velloran continues by itself when the provider sends you back.
          </div>
          <Button data-testid="oauth2-reopen" onClick={() => void reopenOAuth2Browser()}>
            Open browser again
          </Button>
          <form
            className="vl-auth-paste"
            onSubmit={(event) => {
              event.preventDefault();
              paste();
            }}
          >
            <TextField
              label="Didn’t come back? Paste the code shown on the page"
              placeholder="code=…&state=…"
              value={pasted}
              onChange={(event) => setPasted(event.target.value)}
              data-testid="oauth2-paste"
              spellCheck={false}
            />
            <Button type="submit" data-testid="oauth2-paste-submit">
              Continue
            </Button>
          </form>
        </div>
      )}
      {flow.status === "error" && flow.error && (
        <Banner tone="danger" title={flow.error.error} testId="oauth2-error">
          {flow.error.description || "The provider didn’t give a reason."}
        </Banner>
      )}
      {done && (
        <Banner tone="success" title="Token received" testId="oauth2-done">
          {`“${flow.token!.name}” (${flow.token!.tokenType}, ${tokenExpiryText(flow.token!, now).toLowerCase()}) is now used by this request and any other with the same settings.`}
        </Banner>
      )}
    </Dialog>
  );
}
