import { useState, type FormEvent } from "react";
import { useNavigate } from "react-router-dom";
import { AuthCard } from "../../account/AuthCard";
import { AuthLayout } from "../../account/AuthLayout";
import { useSignOutToSignIn } from "../../account/EncryptionSetupScreen";
import { errorMessage } from "../../account/errorMessage";
import { AuthForm } from "../../account/formParts";
import { Banner } from "../../shared/ui/Banner";
import { Button } from "../../shared/ui/Button";
import { TextField } from "../../shared/ui/TextField";
import { useCreateWorkspace } from "./queries";
import { WORKSPACE_NAME_MAX } from "./workspaceData";

/** The first screen of a user without workspaces: name one and create it. */
export function OnboardingScreen() {
  const navigate = useNavigate();
  const toSignIn = useSignOutToSignIn();
  const create = useCreateWorkspace();
  const [name, setName] = useState("My Workspace");
  const blank = name.trim() === "";

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (blank || create.isPending) return;
    try {
      const workspace = await create.mutateAsync(name);
      void navigate(`/w/${workspace.id}`, { replace: true });
    } catch {
      // shown from the mutation's state
    }
  };

  const signOutButton = (
    <Button variant="ghost" size="sm" data-testid="onboarding-signout" onClick={toSignIn}>
      Sign out
    </Button>
  );
  return (
    <AuthLayout testId="onboarding-screen" topRight={signOutButton}>
      <AuthCard title="Create your workspace" subtitle="Workspaces hold your collections and requests. You can invite your team later.">
        <AuthForm onSubmit={submit}>
          <TextField
            label="Workspace name"
            autoFocus
            maxLength={WORKSPACE_NAME_MAX}
            disabled={create.isPending}
            data-testid="onboarding-workspace-name"
            value={name}
            onChange={(e) => setName(e.target.value)}
          />
          {create.isError && (
            <Banner tone="danger" testId="onboarding-error">
              {errorMessage(create.error)}
            </Banner>
          )}
          <Button type="submit" variant="primary" block loading={create.isPending} disabled={blank} data-testid="onboarding-workspace-submit">
            Create workspace
          </Button>
        </AuthForm>
      </AuthCard>
    </AuthLayout>
  );
}
