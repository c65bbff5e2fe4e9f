export { WorkspaceHeader } from "./WorkspaceHeader";
