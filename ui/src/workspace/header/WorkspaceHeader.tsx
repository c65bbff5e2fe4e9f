import { useWorkbench } from "../context";

/** The bar at the top of the workbench. */
export function WorkspaceHeader() {
  const { workspace } = useWorkbench();
  return (
    <header className="vl-workspace-header" data-testid="workspace-header">
      <span>Velloran</span>
      <span data-testid="header-workspace-switcher">{workspace.id}</span>
    </header>
  );
}
