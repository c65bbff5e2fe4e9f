import { useState, type FormEvent } from "react";
import { isApiError } from "../shared/api/apiError";
import type { User } from "../shared/api/records";
import { Button } from "../shared/ui/Button";
import { TextField } from "../shared/ui/TextField";
import { useToast } from "../shared/ui/Toast";
import { replaceUser } from "./accountActions";
import { errorMessage } from "./errorMessage";
import { NAME_MAX } from "./fieldRules";
import { AuthForm } from "./formParts";
import { profileChanges, type ProfileFields } from "./securityRules";
import { UsernameField } from "./UsernameField";
import { isUsernameAcceptable, useUsernameCheck } from "./useUsernameCheck";
import { useServices } from "./useServices";

const fieldsOf = (user: User): ProfileFields => ({ firstName: user.firstName, lastName: user.lastName, username: user.username });

/** The profile form of the account page, filled from the user each time the settings open (it mounts with them). */
export function ProfileForm({ user }: { user: User }) {
  const services = useServices();
  const { toast } = useToast();
  const [fields, setFields] = useState<ProfileFields>(() => fieldsOf(user));
  const [usernameError, setUsernameError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const status = useUsernameCheck(fields.username, user.username);
  const changes = profileChanges(fields, user);
  const ready = Object.keys(changes).length > 0 && fields.firstName.trim() !== "" && isUsernameAcceptable(status);

  const set = (name: keyof ProfileFields) => (value: string) => setFields((f) => ({ ...f, [name]: value }));

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (!ready || busy) return;
    setBusy(true);
    try {
      replaceUser(await services.api.me.update(changes));
      toast("Profile updated", "success");
    } catch (error) {
      if (isApiError(error, "USERNAME_TAKEN")) setUsernameError("This username is already taken");
      else toast(errorMessage(error), "danger");
    } finally {
      setBusy(false);
    }
  };

  return (
    <div className="vl-account-profile">
      <AuthForm onSubmit={submit}>
        <div className="vl-account-row">
          <TextField
            label="First name"
            data-testid="settings-first-name"
            maxLength={NAME_MAX}
            autoComplete="given-name"
            value={fields.firstName}
            error={fields.firstName.trim() === "" ? "Enter your first name" : undefined}
            onChange={(e) => set("firstName")(e.target.value)}
          />
          <TextField
            label="Last name"
            placeholder="Optional"
            data-testid="settings-last-name"
            maxLength={NAME_MAX}
            autoComplete="family-name"
            value={fields.lastName}
            onChange={(e) => set("lastName")(e.target.value)}
          />
        </div>
        <UsernameField
          testId="settings-username"
          value={fields.username}
          status={status}
          serverError={usernameError}
          onChange={(value) => {
            setUsernameError(null);
            set("username")(value);
          }}
        />
        <TextField label="Email" value={user.email} readOnly className="vl-account-readonly" data-testid="settings-email" />
        <div>
          <Button type="submit" variant="primary" loading={busy} disabled={!ready} data-testid="settings-profile-save">
            Save changes
          </Button>
        </div>
      </AuthForm>
    </div>
  );
}
