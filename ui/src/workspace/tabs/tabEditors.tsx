// The editor each kind of tab shows. A kind whose editor is not here yet shows what it is.
import type { ComponentType } from "react";
import { PanelsTopLeft } from "lucide-react";
import { EmptyState } from "../../shared/ui/EmptyState";
import { ContainerEditor } from "../container/ContainerEditor";

export type TabEditorKind = "request" | "example" | "collection" | "folder" | "environment" | "globals";

export interface TabEditorProps {
  itemId: string;
}

function editorPending(what: string): ComponentType<TabEditorProps> {
  return function EditorPending({ itemId }: TabEditorProps) {
    return (
      <EmptyState
        icon={<PanelsTopLeft size={20} />}
        title={`The ${what} editor is not part of this version`}
        description="The tab stays open and keeps its place."
        testId={`tab-editor-pending-${itemId}`}
      />
    );
  };
}

/** Draft tabs and requests show the request editor. */
export const tabEditors: Record<TabEditorKind, ComponentType<TabEditorProps>> = {
  request: editorPending("request"),
  example: editorPending("example"),
  collection: ContainerEditor,
  folder: ContainerEditor,
  environment: editorPending("environment"),
  globals: editorPending("environment"),
};
